#version 110
// An ability icon right after use: time runs from 0 to -60. The spent icon sits faint while its
// grains burn out one by one, each with a last ember, down to a fainter trace.
uniform sampler2D icon;
uniform float time;
float random(float seed);

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec4 src = texture2D(icon, uv);
    float gone = clamp(-time / 60.0, 0.0, 1.0);
    float grain = random(floor(uv.x * 24.0) * 5.3 + floor(uv.y * 24.0) * 1.7 + 3.0);
    float keep = step(gone, grain);
    float ember = 1.0 - smoothstep(0.0, 0.06, abs(grain - gone));
    vec3 c = mix(src.rgb, vec3(1.0, 0.55, 0.2), ember);
    float a = src.a * (mix(0.05, 0.15, keep) + 0.2 * ember);
    gl_FragColor = vec4(c, a);
}
