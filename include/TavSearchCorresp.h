/*
 * TavSearchCorresp: look a correspondent (a person or a company) up by a personal number (EGN)
 * or a company number (EIK) in the documents and properties databases, the population register
 * and the taxes register.
 *
 * All texts are zero-terminated Windows-1251. Booleans are one byte: 1 true, 0 false. Window and
 * icon handles are 32-bit values (HWND/HICON on Windows; on Linux an X11 window id and an opaque
 * icon value). On 32-bit Windows the exports use __stdcall.
 *
 * Threads. InitSearchDLL, DeinitSearchDLL and ChooseCorespondent belong to the host's
 * user-interface thread (with Qt, the thread of its QApplication), one call at a time.
 * SearchCorespondent may also be called from other threads of the host, several at once, while
 * the library is bound (between InitSearchDLL and DeinitSearchDLL, which must not run meanwhile);
 * each such call asks its own databases, and the population register needs COM on each calling
 * thread. Every export runs on the calling thread, and what the host sees stays there: the
 * buffers, the results window, the message boxes (a direct search on a thread other than the
 * toolkit's, where widgets cannot be made, logs its message instead of showing it; on Windows it
 * shows it on that thread) and the results window's status text, which any thread's search may
 * leave for the window's next showing. The results window is made by each ChooseCorespondent and
 * destroyed before it returns, so between calls nothing of the library lives in the host's
 * toolkit (no widget, window, window class, filter or timer). While the library waits in one of
 * its modal loops (the results window, a message box) the host's own messages still run there; an
 * export called from such a handler, on the thread whose call is still running, does nothing:
 * InitSearchDLL and both searches return 0 and write no buffer, DeinitSearchDLL returns, and the
 * running call ends as it would have without the nested one. InitSearchDLL and DeinitSearchDLL
 * called from another thread while the results window is shown do nothing either.
 *
 * Only the database client's calls run off the calling thread: the databases of a search are
 * asked at once on threads of the library's own (DatabasesAtOnce in TavCfg.ini), which also end
 * and keep the attachments after the search has returned. A search waits for a database's
 * attachment no longer than ConnectTimeout, and a process never has more than one attachment to a
 * database under way. A thread left waiting on a server keeps only the library's code loaded; it
 * ends on its own when the server answers.
 *
 * A database's attachment is kept open after a lookup for the next one, KeepAttachments seconds
 * (TavCfg.ini; 0 keeps none), one per database in a process and never shared by two searches at
 * once; each lookup runs in a transaction of its own. A thread of the library closes what has been
 * idle that long, and holds the library loaded meanwhile like the threads above. DeinitSearchDLL
 * closes them at once. On Linux the connections are sockets of the database client that child
 * processes inherit (see the deployment guide).
 *
 * Unloading without DeinitSearchDLL (FreeLibrary, dlclose) is allowed: the library leaves the
 * process once its last thread has ended (when the kept attachments have been idle KeepAttachments
 * seconds and no server is still being waited for), and loaded again after that it starts
 * unbound. Loaded again before that, the host gets the same copy, still bound as it was left:
 * searches answer as after InitSearchDLL, and InitSearchDLL binds it afresh. A host that wants a
 * reload to start unbound calls DeinitSearchDLL before unloading. The process may end at any
 * moment, a search under way or not: on Linux the library's exit handlers run before the database
 * client's own, close what is attached (waiting at most 1 second), then refuse the client calls
 * that would start work (they fail as if the connection were lost), let what is open be closed
 * and wait at most 2 seconds for the calls under way; on Windows the system ends the library's threads before any
 * DLL hears of the end.
 * No order of DeinitSearchDLL, unloading, loading again and ending the process waits on a
 * library thread beyond the bounds said here, or crashes.
 */
#ifndef TAVSEARCHCORRESP_H
#define TAVSEARCHCORRESP_H

#include <stdint.h>

#if defined(_WIN32)
#define TAVSEARCH_CALL __stdcall
#if defined(TAVSEARCH_BUILDING)
#define TAVSEARCH_API
#else
#define TAVSEARCH_API __declspec(dllimport)
#endif
#else
#define TAVSEARCH_CALL
#if defined(TAVSEARCH_BUILDING)
#define TAVSEARCH_API __attribute__((visibility("default")))
#else
#define TAVSEARCH_API
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/*
 * Binds the library to the host: AppHandle becomes the owner of the library's windows, IconHandle
 * their icon (the library takes it over and destroys it when it is replaced or released). Makes
 * the results window's empty list and switches the event log on. Returns 1 when ready, 0 on an
 * error. Calling it again without DeinitSearchDLL replaces the list with a fresh one.
 */
TAVSEARCH_API uint8_t TAVSEARCH_CALL InitSearchDLL(uint32_t AppHandle, uint32_t IconHandle);

/*
 * Releases the owner window, the icon and the results window, closes the kept attachments, and
 * waits for that and for the library's threads that earlier searches left asking a database.
 * DeinitSearchDLL waits at most the longest ConnectTimeout + 5 seconds, for all of it together. A
 * thread still waiting on a server after that is left to end on its own, holding only the
 * library's code. Called before
 * InitSearchDLL, or twice, it does nothing more; called from inside a running export (see above),
 * nothing at all. Afterwards the library is unbound, and may be unloaded or bound again.
 */
TAVSEARCH_API void TAVSEARCH_CALL DeinitSearchDLL(void);

/*
 * Direct search. Sources is a text of source digits, asked from left to right until one finds
 * IdNumber: 1 documents databases, 2 population register, 3 properties databases, 4 taxes register,
 * 5 trade application (never finds anything); other characters are skipped. The hit is written
 * into the buffers, each of which must hold at least its width + 1 bytes:
 *   CorName 200, CorCity 200, CorAddr 250, CorPhone 50, CorMobPhone 50, CorEmail 50,
 *   CorPaspData 20, CorMolName 250, CorPCode 10, CorLkDate 20, CorLkObl 20.
 * Returns 1 when found. Shows no window; a database that fails, and an error that ends the search
 * (a missing TavCfg.ini), are shown in a message box and logged.
 * Before InitSearchDLL (or after DeinitSearchDLL) it returns 0 and writes no buffer.
 */
TAVSEARCH_API uint8_t TAVSEARCH_CALL SearchCorespondent(const char* Sources, const char* IdNumber,
                                                        char* CorName, char* CorCity, char* CorAddr,
                                                        char* CorPhone, char* CorMobPhone, char* CorEmail,
                                                        char* CorPaspData, char* CorMolName, char* CorPCode,
                                                        char* CorLkDate, char* CorLkObl);

/*
 * Interactive choice. Asks every source of Sources, lists the hits in a modal window (made for this
 * call on the calling thread and destroyed before it returns) and writes the row the user confirms
 * into the buffers (sizes as for SearchCorespondent). Returns 1 when a
 * row was chosen, 0 when the window was closed or the list was empty. Before InitSearchDLL (or
 * after DeinitSearchDLL) it returns 0 and writes no buffer.
 */
TAVSEARCH_API uint8_t TAVSEARCH_CALL ChooseCorespondent(const char* Sources, const char* IdNumber,
                                                        char* CorName, char* CorCity, char* CorAddr,
                                                        char* CorPhone, char* CorMobPhone, char* CorEmail,
                                                        char* CorPaspData, char* CorMolName, char* CorPCode,
                                                        char* CorLkDate, char* CorLkObl);

#ifdef __cplusplus
}
#endif

#endif /* TAVSEARCHCORRESP_H */
