#version 110
// One light: full at light_position (view coordinates), fading toward light_size, times the
// vertex colour. A colour with no light in it is darkness instead: the shadow disc, solid out
// to light_size with a soft rim, whatever its alpha; a deep blue rather than black, so that
// the black player still shows inside it, and without red, which would light the walls.
uniform vec2 light_position;
uniform float light_size;
varying vec2 view;

void main() {
    float size = max(light_size, 0.0001);
    float dist = distance(view, light_position);
    float f = clamp(1.0 - dist / size, 0.0, 1.0);
    // A wall is solid wherever the light reaches, so the glow keeps a floor out to the rim
    // (half a unit soft) instead of fading to nothing before it: the walls read that floor.
    float reach = clamp(size - dist + 0.5, 0.0, 1.0);
    float glow = max(f * f * (3.0 - 2.0 * f), 0.3 * reach);
    float dark = 1.0 - max(max(gl_Color.r, gl_Color.g), gl_Color.b);
    float disc = clamp(f * 8.0, 0.0, 1.0);
    vec3 colour = mix(gl_Color.rgb, vec3(0.0, 0.17, 0.27), dark);
    gl_FragColor = vec4(colour, mix(glow, disc, dark) * max(gl_Color.a, dark));
}
