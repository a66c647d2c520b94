/* Test programs (and the program in sanitizer builds) never unload a shared module: the leak check
 * runs at exit, after the GL driver, D-Bus and the audio back ends have been dlclose()d, and the
 * blocks their globals still held would then show as leaks from an unknown module that no
 * suppression can name. Depends on: the link exporting this symbol, so that it stands in for the C
 * library's. */
#include <stddef.h>

int dlclose(void* handle);

int dlclose(void* handle) {
    (void)handle;
    return 0;
}
