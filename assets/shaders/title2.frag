#version 110
// The pink title: whole at time 0, gone at time 100. A front with ragged blue-white edges
// sweeps down through it as the time rises (and back up as it falls), where the embers rise.
uniform sampler2D title;
uniform float time;
float random(float seed);

float cell(vec2 c) { return random(c.x * 41.0 + c.y * 139.0 + 5.0); }
float value_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(cell(i), cell(i + vec2(1.0, 0.0)), f.x),
               mix(cell(i + vec2(0.0, 1.0)), cell(i + vec2(1.0, 1.0)), f.x), f.y);
}

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec4 src = texture2D(title, uv);
    float from_top = 1.0 - uv.t;
    float n = value_noise(uv * vec2(40.0, 10.0)) - 0.5;
    float front = -0.15 + 1.3 * clamp(time / 100.0, 0.0, 1.0);
    float place = from_top + 0.15 * n;
    float shown = smoothstep(front, front + 0.03, place);
    float edge = 1.0 - smoothstep(0.0, 0.06, abs(place - front));
    vec3 c = mix(src.rgb, vec3(0.45, 0.85, 1.0), edge);
    gl_FragColor = vec4(c, src.a * clamp(shown + edge * 0.8, 0.0, 1.0));
}
