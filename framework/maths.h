// Small math helpers used all over the game (typed by a final letter instead of overloading),
// pseudo-random numbers, and opening a web address. Depends on: the platform's browser launcher.
#pragma once
#include <cstdint>

int mini(int a, int b);
float minf(float a, float b);
double mind(double a, double b);
int maxi(int a, int b);
float maxf(float a, float b);
double maxd(double a, double b);
int clampi(int x, int lo, int hi);
float clampf(float x, float lo, float hi);
double clampd(double x, double lo, double hi);
int wrapi(int x, int lo, int hi);
float wrapf(float x, float lo, float hi);
double wrapd(double x, double lo, double hi);

float mix(float x0, float x1, float y0, float y1, float x);
float calc_distance(float x1, float y1, float x2, float y2);
float calc_distance_fast(float x1, float y1, float x2, float y2);
float calc_angle(float x1, float y1, float x2, float y2);
float point_distance_from_line(float px, float py, float x1, float y1, float x2, float y2);
bool is_power_of_two(std::uint32_t v);
void get_hue(float& r, float& g, float& b, double hue);
double smooth_transition(double t);

double randomd(double lo, double hi);
float randomf(float lo, float hi);
int randomi(int lo, int hi);

namespace lumo {

void open_website(const char* address);

// Internal to the framework: init seeds the generator with the calendar time.
void seed_random(unsigned seed);

} // namespace lumo
