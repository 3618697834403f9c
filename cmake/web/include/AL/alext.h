// The OpenAL Soft extension names the audio backend asks for, for emscripten's OpenAL (which has none of
// these headers). The browser's OpenAL answers that it lacks the extensions, and the backend does without.
#pragma once

#include <AL/al.h>
#include <AL/alc.h>

#define AL_SOURCE_SPATIALIZE_SOFT 0x1214
#ifndef ALC_CONNECTED
#define ALC_CONNECTED 0x313
#endif
#define ALC_HRTF_SOFT 0x1992
#define ALC_FORMAT_CHANNELS_SOFT 0x1990
#define ALC_FORMAT_TYPE_SOFT 0x1991
#define ALC_FLOAT_SOFT 0x1406
#define ALC_MONO_SOFT 0x1500
#define ALC_STEREO_SOFT 0x1501
#define ALC_OUTPUT_LIMITER_SOFT 0x199A

typedef ALCdevice* (*LPALCLOOPBACKOPENDEVICESOFT)(const ALCchar*);
typedef ALCboolean (*LPALCISRENDERFORMATSUPPORTEDSOFT)(ALCdevice*, ALCsizei, ALCenum, ALCenum);
typedef void (*LPALCRENDERSAMPLESSOFT)(ALCdevice*, ALCvoid*, ALCsizei);
