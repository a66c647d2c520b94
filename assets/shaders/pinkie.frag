#version 110
// The pink theme: the picture's light mapped onto pinks and violets. Amount 0 leaves the
// picture as it is, 1 is the full theme; larger amounts push past it.
uniform sampler2D picture;
uniform float amount;

void main() {
    vec4 src = texture2D(picture, gl_TexCoord[0].st);
    float luma = dot(src.rgb, vec3(0.299, 0.587, 0.114));
    vec3 pink = mix(vec3(0.16, 0.02, 0.14), vec3(1.0, 0.62, 0.86), luma);
    pink = mix(pink, vec3(1.0, 0.94, 0.98), luma * luma * luma);
    gl_FragColor = vec4(clamp(mix(src.rgb, pink, amount), 0.0, 1.0), src.a);
}
