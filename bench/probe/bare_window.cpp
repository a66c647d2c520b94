// The yardstick of the start-up benchmark: a bare GLFW window of the game's size that clears,
// swaps once, notes the time after the swap and quits. Depends on: GLFW, OpenGL.
#include <GLFW/glfw3.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>

int main() {
    if (!glfwInit()) return 1;
    glfwWindowHint(GLFW_RESIZABLE, GLFW_FALSE);
    glfwWindowHint(GLFW_STENCIL_BITS, 8);
    GLFWwindow* window = glfwCreateWindow(512, 512, "bare", nullptr, nullptr);
    if (!window) {
        glfwTerminate();
        return 1;
    }
    glfwMakeContextCurrent(window);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    glfwSwapBuffers(window);
    timespec t{};
    clock_gettime(CLOCK_MONOTONIC, &t);
    if (const char* path = std::getenv("CINDERVAST_PROBE_OUT"))
        if (FILE* f = std::fopen(path, "a")) {
            std::fprintf(f, "first_frame %.6f\n", double(t.tv_sec) + double(t.tv_nsec) * 1e-9);
            std::fclose(f);
        }
    glfwDestroyWindow(window);
    glfwTerminate();
    return 0;
}
