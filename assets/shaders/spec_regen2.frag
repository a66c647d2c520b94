#version 110
// An ability icon right after use: time runs from 0 to -60. The icon flares, then burns away
// grain by grain to a faint trace.
uniform sampler2D icon;
uniform float time;
float random(float seed);

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec4 src = texture2D(icon, uv);
    float gone = clamp(-time / 60.0, 0.0, 1.0);
    float grain = random(floor(uv.x * 24.0) * 5.3 + floor(uv.y * 24.0) * 1.7 + 3.0);
    float keep = step(gone, grain);
    float flare = 1.0 - clamp(gone * 4.0, 0.0, 1.0);
    vec3 c = mix(src.rgb, vec3(1.0, 0.85, 0.6), flare * 0.6);
    float a = src.a * mix(0.05, 0.9, keep * (1.0 - gone));
    gl_FragColor = vec4(c, a);
}
