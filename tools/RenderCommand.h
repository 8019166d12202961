// `kalderin render`: plays an audio file through the playback plug-in's core with the
// chord sequence the engine recognised for it, and writes the result as a WAV file.
#pragma once

// argv holds the arguments after the word "render": FILE -o OUT.wav [--patch 0|1|2]
// [--volume 0..100] [--sequence TEXT]. Returns the process exit code: 0 done, 1 failed,
// 2 bad usage.
int runRenderCommand(int argc, char** argv);
