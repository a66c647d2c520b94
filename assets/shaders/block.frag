#version 110
// Wall blocks take their colour from the light picture (frame copy 0, 256 x 256) at their own
// window position: lit stone glows warm, unlit stone stays dark, though not so dark that the
// black player passing through it is lost. Toward the pit below the map (pit_pos, view y)
// they sink into darkness.
uniform sampler2D light_picture;
uniform float pit_pos;
varying vec2 view;

void main() {
    vec3 light = texture2D(light_picture, gl_FragCoord.xy / 256.0).rgb;
    // The backdrop has no red, and only the lights that make walls solid bring any: the red
    // alone says lit, and the faintest of it (a light's rim) already does, since the wall is
    // solid there. The exit light adds blue and nothing else; it leaves the stone unlit, with a
    // cold sheen.
    float lit = smoothstep(0.0, 0.06, light.r);
    float strength = clamp(light.r / 0.3, 0.0, 1.0);
    float sheen = clamp((light.b - 0.3 - 0.7 * light.r) * 2.5, 0.0, 1.0);
    vec3 stone = vec3(0.14, 0.11, 0.1);
    vec3 glow = vec3(0.95, 0.6, 0.3) * (0.75 + 0.25 * strength);
    vec3 c = mix(stone, glow, lit) + light * 0.08 + sheen * vec3(0.0, 0.03, 0.25);
    float depth = clamp((pit_pos - view.y) / 40.0, 0.0, 1.0);
    gl_FragColor = vec4(c * depth, 1.0);
}
