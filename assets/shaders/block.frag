#version 110
// Wall blocks take their colour from the light picture (frame copy 0, 256 x 256) at their own
// window position: lit stone glows warm, unlit stone stays near black. Toward the pit below
// the map (pit_pos, view y) they sink into darkness.
uniform sampler2D light_picture;
uniform float pit_pos;
varying vec2 view;

void main() {
    vec3 light = texture2D(light_picture, gl_FragCoord.xy / 256.0).rgb;
    float lit = clamp(dot(light, vec3(0.5, 0.35, 0.15)) * 1.4, 0.0, 1.0);
    vec3 stone = vec3(0.07, 0.045, 0.035);
    vec3 glow = vec3(0.95, 0.55, 0.22);
    vec3 c = stone + glow * lit * 0.8 + light * 0.15;
    float depth = clamp((pit_pos - view.y) / 80.0, 0.0, 1.0);
    gl_FragColor = vec4(c * depth, 1.0);
}
