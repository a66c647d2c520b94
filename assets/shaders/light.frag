#version 110
// One light: full at light_position (view coordinates), fading smoothly to nothing at
// light_size, times the vertex colour. A colour with no light in it is darkness instead: the
// shadow disc, solid out to light_size with a soft rim, whatever its alpha.
uniform vec2 light_position;
uniform float light_size;
varying vec2 view;

void main() {
    float d = distance(view, light_position) / max(light_size, 0.0001);
    float f = clamp(1.0 - d, 0.0, 1.0);
    float glow = f * f * (3.0 - 2.0 * f);
    float dark = 1.0 - max(max(gl_Color.r, gl_Color.g), gl_Color.b);
    float disc = clamp(f * 8.0, 0.0, 1.0);
    gl_FragColor = vec4(gl_Color.rgb, mix(glow, disc, dark) * max(gl_Color.a, dark));
}
