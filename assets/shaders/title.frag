#version 110
// The title plate burns in as time falls from 60 to 0: a ragged front spreads out from the
// middle, glowing orange where it eats into the plate.
uniform sampler2D logo;
uniform float time;
float random(float seed);

float cell(vec2 c) { return random(c.x * 37.0 + c.y * 157.0 + 11.0); }
float value_noise(vec2 p) {
    vec2 i = floor(p);
    vec2 f = fract(p);
    f = f * f * (3.0 - 2.0 * f);
    return mix(mix(cell(i), cell(i + vec2(1.0, 0.0)), f.x),
               mix(cell(i + vec2(0.0, 1.0)), cell(i + vec2(1.0, 1.0)), f.x), f.y);
}

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec4 src = texture2D(logo, uv);
    float n = 0.6 * value_noise(uv * vec2(24.0, 6.0)) + 0.4 * value_noise(uv * vec2(64.0, 16.0));
    float reach = 1.0 - abs(uv.x - 0.5) * 1.6; // the middle first
    float order = clamp(0.55 * reach + 0.45 * n, 0.0, 1.0);
    float burnt = 1.0 - clamp(time / 60.0, 0.0, 1.0); // 0 at time 60, 1 at time 0
    float front = burnt * 1.25 - 0.1;
    float x = 1.0 - order;
    float shown = 1.0 - smoothstep(front - 0.06, front, x);
    float edge = (1.0 - smoothstep(0.0, 0.1, abs(x - front))) * step(0.001, burnt) *
                 step(burnt, 0.999);
    vec3 c = mix(src.rgb, vec3(1.0, 0.55, 0.15), edge);
    gl_FragColor = vec4(c, src.a * clamp(shown + edge, 0.0, 1.0));
}
