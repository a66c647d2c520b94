#version 110
// Map texts, written on the world like soot: the glyph's coverage times the colour, with a
// grainy edge.
uniform sampler2D font;
float random(float seed);

void main() {
    float cover = texture2D(font, gl_TexCoord[0].st).a;
    vec2 p = floor(gl_FragCoord.xy);
    float grain = random(p.x * 2.113 + p.y * 5.371 + 0.25);
    float a = cover * clamp(gl_Color.a, 0.0, 1.0) * (0.75 + 0.25 * grain);
    gl_FragColor = vec4(gl_Color.rgb, a);
}
