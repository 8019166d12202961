/* Kalderin chord-recognition engine: the four functions a host application calls.
 *
 * Kalderin_process(path)      analyse an audio file; 0 done, 1 already known,
 *                             -1 failure, -2 cannot open / bad audio, -3 unsupported type
 * Kalderin_get_sequence(path) the chord sequence text of an analysed file, "" if none
 * Kalderin_process_percents() progress of the running analysis, 0..100
 * Kalderin_cancel_process()   ask the running analysis to stop
 */
#ifndef KALDERIN_H
#define KALDERIN_H

#if defined(_WIN32) && !defined(_WIN64)
#define KALDERIN_CALL __stdcall
#else
#define KALDERIN_CALL
#endif

#if defined(_WIN32)
/* The DLL's export table comes from its module-definition file alone, which names
 * the functions by their decorated stdcall names; hosts load them at run time. */
#define KALDERIN_API
#else
#define KALDERIN_API __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

KALDERIN_API int KALDERIN_CALL Kalderin_process(const char* path);
KALDERIN_API const char* KALDERIN_CALL Kalderin_get_sequence(const char* path);
KALDERIN_API int KALDERIN_CALL Kalderin_process_percents(void);
KALDERIN_API void KALDERIN_CALL Kalderin_cancel_process(void);

/* Pointer types for hosts that load the library at run time. */
typedef int(KALDERIN_CALL* Kalderin_process_fn)(const char*);
typedef const char*(KALDERIN_CALL* Kalderin_get_sequence_fn)(const char*);
typedef int(KALDERIN_CALL* Kalderin_process_percents_fn)(void);
typedef void(KALDERIN_CALL* Kalderin_cancel_process_fn)(void);

#ifdef __cplusplus
}
#endif

#endif /* KALDERIN_H */
