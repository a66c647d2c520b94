#version 110
// A veil of warm dark noise: whole at times up to 0, gone by time 10, each grain of it
// vanishing at its own moment in between.
uniform float time;
float random(float seed);

void main() {
    vec2 p = floor(gl_FragCoord.xy);
    float when = random(p.x * 1.731 + p.y * 7.113 + 0.5);
    float shade = random(p.x * 3.917 + p.y * 0.419 + 2.5);
    float a = clamp(1.0 + 9.0 * when - time, 0.0, 1.0);
    vec3 c = vec3(0.16, 0.07, 0.03) + shade * vec3(0.22, 0.1, 0.04);
    gl_FragColor = vec4(c, a);
}
