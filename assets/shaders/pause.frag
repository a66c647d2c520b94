#version 110
// The paused picture: softened, drained of most colour and pressed into a light-to-mid grey
// band, so that the menu's black and yellow lines read over its darkest and brightest parts.
uniform sampler2D picture;

void main() {
    vec2 uv = gl_TexCoord[0].st;
    vec2 px = vec2(1.0 / 256.0);
    vec3 c = texture2D(picture, uv).rgb * 0.4;
    c += texture2D(picture, uv + vec2(px.x, 0.0)).rgb * 0.15;
    c += texture2D(picture, uv - vec2(px.x, 0.0)).rgb * 0.15;
    c += texture2D(picture, uv + vec2(0.0, px.y)).rgb * 0.15;
    c += texture2D(picture, uv - vec2(0.0, px.y)).rgb * 0.15;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    c = mix(vec3(luma), c, 0.3);
    gl_FragColor = vec4(vec3(0.36) + c * 0.24, 1.0);
}
