#version 110
// The shadow disc: of the square it is drawn on, only the inscribed disc gets through.
void main() {
    if (distance(gl_TexCoord[0].st, vec2(0.5)) > 0.5)
        discard;
    gl_FragColor = vec4(0.0, 0.0, 0.0, 1.0);
}
