#version 110
// Wall blocks take their colour from the light picture (frame copy 0, 256 x 256) at their own
// window position: lit stone glows warm, unlit stone stays near black. Toward the pit below
// the map (pit_pos, view y) they sink into darkness.
uniform sampler2D light_picture;
uniform float pit_pos;
varying vec2 view;

void main() {
    vec3 light = texture2D(light_picture, gl_FragCoord.xy / 256.0).rgb;
    // The backdrop has no red and little blue: what red (or extra blue, from the exit light)
    // the picture holds is light that reached the spot.
    float lit = clamp(max(light.r, light.b - 0.3) * 2.5, 0.0, 1.0);
    vec3 stone = vec3(0.06, 0.04, 0.035);
    vec3 glow = vec3(0.95, 0.6, 0.3);
    vec3 c = mix(stone, glow, lit) + light * 0.08;
    float depth = clamp((pit_pos - view.y) / 40.0, 0.0, 1.0);
    gl_FragColor = vec4(c * depth, 1.0);
}
