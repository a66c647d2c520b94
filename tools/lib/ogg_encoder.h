// Encodes rendered audio as Ogg Vorbis (44.1 kHz, variable bit rate) in memory.
// Depends on: libvorbisenc, libogg; synth.h for the sample buffers.
#pragma once
#include "synth.h"

#include <vector>

namespace ogg_encoder {

// Quality from -0.1 to 1 as libvorbisenc takes it. Samples are clipped to -1..1. The stream
// serial number is fixed, so the same samples always give the same bytes.
std::vector<unsigned char> encode(const synth::mono& samples, float quality);
std::vector<unsigned char> encode(const synth::stereo& samples, float quality);
// Any sample rate, one buffer per channel (all of one length).
std::vector<unsigned char> encode(const std::vector<const synth::mono*>& channels, long rate,
                                  float quality);

} // namespace ogg_encoder
