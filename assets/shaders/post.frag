#version 110
// Grades the finished picture: warm shadows, a soft vignette and a little film grain. The time
// runs with the frames; below zero the picture fades out, black at -30. The picture is 256
// pixels a side and every fragment grades the picture pixel it shows, so the pass gives the
// same picture at that size as stretched over a larger window.
uniform sampler2D picture;
uniform float time;
float random(float seed);

void main() {
    vec2 pixel = floor(gl_TexCoord[0].st * 256.0);
    vec2 uv = (pixel + 0.5) / 256.0;
    vec3 c = texture2D(picture, uv).rgb;
    float luma = dot(c, vec3(0.299, 0.587, 0.114));
    // Lift the shadows toward ember brown and cool the highlights a touch.
    c = mix(c, c * vec3(1.08, 0.98, 0.88) + vec3(0.02, 0.008, 0.0), 1.0 - luma);
    vec2 d = uv - 0.5;
    c *= 1.0 - 0.55 * dot(d, d);
    float grain = random(pixel.x * 0.731 + pixel.y * 1.913 + floor(mod(time, 64.0)) * 0.377);
    c += (grain - 0.5) * 0.025;
    float fade = clamp((time + 30.0) / 30.0, 0.0, 1.0);
    gl_FragColor = vec4(c * fade, 1.0);
}
