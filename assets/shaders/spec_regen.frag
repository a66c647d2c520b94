#version 110
// An ability icon finishing its recharge: time runs from 59 to 0. A clockwise wipe fills the
// icon in at full strength over a dim copy, with sparks along the wipe's edge.
uniform sampler2D icon;
uniform float time;
float random(float seed);

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec4 src = texture2D(icon, uv);
    float done = clamp(1.0 - time / 60.0, 0.0, 1.0);
    vec2 d = uv - 0.5;
    float angle = fract(atan(d.x, d.y) / 6.2831853 + 1.0); // 0 at the top, clockwise
    float filled = step(angle, done);
    float edge = 1.0 - smoothstep(0.0, 0.04, abs(angle - done));
    float spark = step(0.7, random(floor(uv.x * 32.0) * 3.1 + floor(uv.y * 32.0) * 7.7 + time));
    float a = src.a * mix(0.35, 0.85, filled);
    vec3 c = src.rgb + edge * spark * vec3(1.0, 0.7, 0.3);
    gl_FragColor = vec4(c, clamp(a + edge * spark * src.a * 0.5, 0.0, 1.0));
}
