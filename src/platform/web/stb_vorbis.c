/* The Ogg Vorbis decoder for the browser build's sounds (Debian's libstb-dev). */
#include <stb_vorbis.h>
