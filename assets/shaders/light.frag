#version 110
// One light: full at light_position (view coordinates), fading smoothly to nothing at
// light_size, times the vertex colour.
uniform vec2 light_position;
uniform float light_size;
varying vec2 view;

void main() {
    float d = distance(view, light_position) / max(light_size, 0.0001);
    float f = clamp(1.0 - d, 0.0, 1.0);
    gl_FragColor = gl_Color * vec4(1.0, 1.0, 1.0, f * f * (3.0 - 2.0 * f));
}
