#pragma once

// Whether the file behind the descriptor (a regular file, read with pread, left where it was) begins
// like MPEG audio (MP3): a frame header, after any ID3v2 tags. libsndfile would recognise such a file
// too, but its decoder prints its warnings about a damaged one on standard error as it opens it.
bool looksLikeMpegAudio(int descriptor);
