#version 110
// The maker's label face: the copied white-on-black label, warmed to candle light and
// brightening in over the first half second; time counts the splash's frames from 1.
uniform sampler2D label;
uniform float time;

void main() {
    vec3 c = texture2D(label, gl_TexCoord[0].st).rgb;
    float rise = clamp(time / 30.0, 0.0, 1.0);
    vec2 d = gl_TexCoord[0].st - vec2(0.5, 0.62);
    float halo = 0.06 * (1.0 - clamp(length(d) * 2.5, 0.0, 1.0));
    c = c * vec3(1.0, 0.9, 0.72) + vec3(halo, halo * 0.45, halo * 0.15);
    gl_FragColor = vec4(c * rise, 1.0);
}
