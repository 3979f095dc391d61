/*
 * TavPopRegServer.h: what a population register server offers TavSearchCorresp on Linux, where
 * the library's own COM layer stands in for the system's COM. It fixes the binary interface
 * (layouts, identifiers, status codes, the text type and its allocator, the module's entry
 * points) and the class registry file that names the server. For C and C++; a C server fills
 * the vtables below, a C++ server derives from the classes in namespace tavcom.
 *
 * THE SERVER MODULE
 *   An ELF shared object (x86-64, the platform's C calling convention) loaded with
 *   dlopen(path, RTLD_NOW | RTLD_LOCAL). It exports with default visibility, under these
 *   unmangled names:
 *     DllGetClassObject  required: the class factory of a class (TavDllGetClassObjectFn)
 *     DllCanUnloadNow    optional: TAV_S_OK when no object and no lock is left, else
 *                        TAV_S_FALSE. Asked whenever the client lets go of an object's last
 *                        reference, after a failed creation and when the library is unloaded;
 *                        the module is unloaded at the first TAV_S_OK. Without it the module
 *                        stays loaded until the process ends.
 *     DllRegisterServer, DllUnregisterServer
 *                        optional (TavDllRegisterServerFn): write and remove the module's entry
 *                        in the class registry file, as regsvr32 calls them on Windows.
 *   One module is loaded once per process, named by its path as the registry gives it.
 *
 * HOW AN OBJECT IS MADE, for each search of the population register (source 2):
 *   1. the ProgID "PopReg.PersonInfo" is looked up in the class registry file; when it is not
 *      there the source finds nothing;
 *   2. the module of the fixed class TAV_CLSID_PersonInfo (not of the class the ProgID names) is
 *      looked up and loaded, and DllGetClassObject(TAV_CLSID_PersonInfo, TAV_IID_IClassFactory)
 *      is called;
 *   3. IClassFactory::CreateInstance(NULL, TAV_IID_IUnknown) makes the object, the factory is
 *      released, and QueryInterface(TAV_IID_IPersonInfo) follows;
 *   4. Find(number) once; when it answers exactly TAV_S_OK, GetValue once per value name (the
 *      29 names below, in that order); then every reference is released.
 *   A failing status at any step means the source finds nothing; nothing is shown to the user.
 *   Calls come on the host's calling thread, one at a time; there is no apartment to set up.
 *
 * THE TEXTS (BSTR)
 *   A BSTR points at the first character of UTF-16 text (native byte order, the platform's
 *   char16_t). Directly before it stands a 32-bit unsigned count of the text's bytes (twice the
 *   characters, the terminator not counted); after the last character stands one zero character.
 *   A NULL BSTR is the empty text. Allocator rule: the count, the characters and the terminator
 *   are one block of the C library's malloc, so the BSTR is (block + 4) and is freed with
 *   free(bstr - 4 bytes). Both sides use this allocator: the client frees what GetValue hands
 *   out, and the server never frees the texts it is given (the caller owns Find's and GetValue's
 *   input). TavSysAllocStringLen, TavSysStringLen and TavSysFreeString below follow the rule.
 *
 * IPersonInfo
 *   Derives from IUnknown and adds two methods, bound by slot order (vtable slots 3 and 4):
 *     Find(number)        TAV_S_OK (exactly 0): found, and GetValue now answers for that person.
 *                         Any other status, TAV_S_FALSE included, means not found. The number
 *                         arrives as the host passed it, blanks included.
 *     GetValue(name, out) *out set to a new BSTR of the value (or left NULL); the client ignores
 *                         the status and reads NULL as the empty text.
 *   Value names, as sent: FirstName MiddleName LastName PAddrDistrict PAddrMunicipality
 *   PAddrPopulatedPlace PAddrStreet PAddrNumber PAddrEntrance PAddrFloor PAddrAppartment
 *   PAddrDate CAddrDistrict CAddrMunicipality CAddrPopulatedPlace CAddrStreet CAddrNumber
 *   CAddrEntrance CAddrFloor CAddrAppartment CAddrDate Sitizenship Sitizenship2 IdDocNumber
 *   IdDocDate IdDocRPU IdDocRDVR IdDocPopulatedPlace BAddrPopulatedPlace.
 *   The three *Date values are eight digits, yyyymmdd; anything else reads as no date.
 *
 * THE CLASS REGISTRY FILE
 *   Where: $TAV_COM_REGISTRY when set and not empty; else
 *   $XDG_CONFIG_HOME/tavsearch/com-registry.ini when XDG_CONFIG_HOME is set and not empty; else
 *   $HOME/.config/tavsearch/com-registry.ini; without HOME nothing is registered.
 *   When: read afresh at every lookup (steps 1 and 2 above), never cached, so an edit counts
 *   from the next search on. A module already loaded stays loaded until it may unload.
 *   The whole file:
 *
 *     ; PopReg's server
 *     [PopReg.PersonInfo]
 *     CLSID={B8B2B5D9-D4BB-458D-861F-1136D00291A7}
 *
 *     [CLSID\{B8B2B5D9-D4BB-458D-861F-1136D00291A7}]
 *     InprocServer32=/opt/popreg/popreg-server.so
 *     ProgID=PopReg.PersonInfo
 *
 *   Encoding: bytes, no byte-order mark (one would hide the first line's section). ProgIDs and
 *   identifiers are ASCII; the module path is passed to dlopen byte for byte (UTF-8 in practice).
 *   Lines end in LF or CR LF. Blanks (space, tab, CR, VT, FF) around a line, a name or a value
 *   are removed.
 *   Comments: a line whose first character after blanks is ";". Nothing else is a comment: a
 *   ";" or "#" after a value belongs to the value, a "#" line is a key of that name.
 *   Sections: "[" name "]"; text after the "]" is ignored. The first section of a name counts,
 *   a later one of the same name is ignored whole; keys before the first section are ignored.
 *   Keys: name "=" value; a line without "=" is a key with an empty value. The first of equal
 *   keys in a section counts. One pair of matching double or single quotes around a value is
 *   removed; a value is cut at 2047 bytes.
 *   Letter case: section and key names are compared without regard to ASCII letter case (the
 *   ProgID, "CLSID", "InprocServer32", the hexadecimal digits of the class section's name).
 *   Braces: the CLSID value is 36 characters without braces or 38 with them, hexadecimal digits
 *   of either case; the class section is named "CLSID\" followed by the identifier with braces.
 *   InprocServer32: the module's path. Write it absolute. A relative path is not taken relative
 *   to the registry file: one containing "/" is resolved against the host's current folder,
 *   and a bare file name is searched by the dynamic loader (LD_LIBRARY_PATH, the cache, /lib,
 *   /usr/lib). An empty value means not registered.
 *   ProgID in the class section is written by registration and not read.
 *   Registration (DllRegisterServer of the example server, popreg-register) removes both
 *   sections and appends them anew, writing a new file beside the old one and renaming it over,
 *   so a reader never sees half a file.
 *
 * The example server is tools/popreg-server of the TavSearchCorresp sources.
 */
#ifndef TAVPOPREGSERVER_H
#define TAVPOPREGSERVER_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

/* 32-bit Windows COM is __stdcall; the layouts are the same there, the allocator is oleaut32's. */
#if defined(_WIN32) && !defined(_WIN64)
#define TAVCOM_CALL __stdcall
#else
#define TAVCOM_CALL
#endif

#ifdef __cplusplus
extern "C" {
typedef char16_t TavOLECHAR;
#else
typedef uint16_t TavOLECHAR;
#endif

typedef int32_t TavHRESULT;
typedef TavOLECHAR* TavBSTR;

#define TAV_S_OK ((TavHRESULT)0)
#define TAV_S_FALSE ((TavHRESULT)1)
#define TAV_E_NOINTERFACE ((TavHRESULT)0x80004002u)
#define TAV_E_POINTER ((TavHRESULT)0x80004003u)
#define TAV_E_FAIL ((TavHRESULT)0x80004005u)
#define TAV_E_UNEXPECTED ((TavHRESULT)0x8000FFFFu)
#define TAV_E_OUTOFMEMORY ((TavHRESULT)0x8007000Eu)
#define TAV_E_INVALIDARG ((TavHRESULT)0x80070057u)
#define TAV_CLASS_E_NOAGGREGATION ((TavHRESULT)0x80040110u)
#define TAV_CLASS_E_CLASSNOTAVAILABLE ((TavHRESULT)0x80040111u)
#define TAV_SELFREG_E_CLASS ((TavHRESULT)0x80040201u)
#define TAV_SUCCEEDED(hr) ((TavHRESULT)(hr) >= 0)

/* 16 bytes, no padding; Data1..Data3 in native byte order, as the system's GUID. */
typedef struct TavGUID {
    uint32_t Data1;
    uint16_t Data2;
    uint16_t Data3;
    uint8_t Data4[8];
} TavGUID;

static const TavGUID TAV_IID_IUnknown = {0x00000000, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
static const TavGUID TAV_IID_IClassFactory = {0x00000001, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
/* {5413B955-E58A-4939-A96D-D04B9CE5CD04} */
static const TavGUID TAV_IID_IPersonInfo = {
    0x5413B955, 0xE58A, 0x4939, {0xA9, 0x6D, 0xD0, 0x4B, 0x9C, 0xE5, 0xCD, 0x04}};
/* {B8B2B5D9-D4BB-458D-861F-1136D00291A7}, ProgID "PopReg.PersonInfo" */
static const TavGUID TAV_CLSID_PersonInfo = {
    0xB8B2B5D9, 0xD4BB, 0x458D, {0x86, 0x1F, 0x11, 0x36, 0xD0, 0x02, 0x91, 0xA7}};
#define TAV_PROGID_PersonInfo "PopReg.PersonInfo"

static inline int TavIsEqualGUID(const TavGUID* a, const TavGUID* b) { return memcmp(a, b, sizeof *a) == 0; }

/*
 * An object is a pointer to its vtable pointer. The methods take the object first; a C++
 * reference argument (const IID&) is a pointer at this level.
 */
typedef struct TavIUnknown TavIUnknown;
typedef struct TavIUnknownVtbl {
    TavHRESULT(TAVCOM_CALL* QueryInterface)(TavIUnknown* self, const TavGUID* iid, void** object);
    uint32_t(TAVCOM_CALL* AddRef)(TavIUnknown* self);
    uint32_t(TAVCOM_CALL* Release)(TavIUnknown* self);
} TavIUnknownVtbl;
struct TavIUnknown {
    const TavIUnknownVtbl* lpVtbl;
};

typedef struct TavIClassFactory TavIClassFactory;
typedef struct TavIClassFactoryVtbl {
    TavHRESULT(TAVCOM_CALL* QueryInterface)(TavIClassFactory* self, const TavGUID* iid, void** object);
    uint32_t(TAVCOM_CALL* AddRef)(TavIClassFactory* self);
    uint32_t(TAVCOM_CALL* Release)(TavIClassFactory* self);
    /* outer is always NULL (no aggregation): answer TAV_CLASS_E_NOAGGREGATION otherwise. */
    TavHRESULT(TAVCOM_CALL* CreateInstance)(TavIClassFactory* self, TavIUnknown* outer, const TavGUID* iid,
                                            void** object);
    TavHRESULT(TAVCOM_CALL* LockServer)(TavIClassFactory* self, int32_t lock);
} TavIClassFactoryVtbl;
struct TavIClassFactory {
    const TavIClassFactoryVtbl* lpVtbl;
};

typedef struct TavIPersonInfo TavIPersonInfo;
typedef struct TavIPersonInfoVtbl {
    TavHRESULT(TAVCOM_CALL* QueryInterface)(TavIPersonInfo* self, const TavGUID* iid, void** object);
    uint32_t(TAVCOM_CALL* AddRef)(TavIPersonInfo* self);
    uint32_t(TAVCOM_CALL* Release)(TavIPersonInfo* self);
    TavHRESULT(TAVCOM_CALL* Find)(TavIPersonInfo* self, TavBSTR personalNumber);
    TavHRESULT(TAVCOM_CALL* GetValue)(TavIPersonInfo* self, TavBSTR name, TavBSTR* value);
} TavIPersonInfoVtbl;
struct TavIPersonInfo {
    const TavIPersonInfoVtbl* lpVtbl;
};

/* The module's entry points. */
typedef TavHRESULT(TAVCOM_CALL* TavDllGetClassObjectFn)(const TavGUID* clsid, const TavGUID* iid, void** object);
typedef TavHRESULT(TAVCOM_CALL* TavDllCanUnloadNowFn)(void);
typedef TavHRESULT(TAVCOM_CALL* TavDllRegisterServerFn)(void);

#if !defined(_WIN32)
/* The BSTR allocator of the rule above. NULL when the block cannot be had. */
static inline TavBSTR TavSysAllocStringLen(const TavOLECHAR* text, uint32_t length) {
    if (length > (UINT32_MAX - 6u) / 2u) return NULL;
    const uint32_t bytes = length * 2u;
    unsigned char* block = (unsigned char*)malloc((size_t)bytes + 6u);
    if (block == NULL) return NULL;
    memcpy(block, &bytes, 4);
    TavOLECHAR* chars = (TavOLECHAR*)(block + 4);
    if (text != NULL)
        memcpy(chars, text, bytes);
    else
        memset(chars, 0, bytes);
    chars[length] = 0;
    return chars;
}
static inline uint32_t TavSysStringLen(TavBSTR text) {
    uint32_t bytes = 0;
    if (text != NULL) memcpy(&bytes, (unsigned char*)text - 4, 4);
    return bytes / 2u;
}
static inline void TavSysFreeString(TavBSTR text) {
    if (text != NULL) free((unsigned char*)text - 4);
}
#endif

#ifdef __cplusplus
} /* extern "C" */

/*
 * The same layouts as C++ classes: one vtable pointer, the methods in declaration order. The
 * library's COM layer declares its interfaces as these very classes.
 */
namespace tavcom {

/* The destructor is not virtual and not in the table: objects go through Release only. */
class IUnknown {
public:
    virtual TavHRESULT TAVCOM_CALL QueryInterface(const TavGUID& iid, void** object) = 0;
    virtual uint32_t TAVCOM_CALL AddRef() = 0;
    virtual uint32_t TAVCOM_CALL Release() = 0;

protected:
    ~IUnknown() = default;
};

class IClassFactory : public IUnknown {
public:
    virtual TavHRESULT TAVCOM_CALL CreateInstance(IUnknown* outer, const TavGUID& iid, void** object) = 0;
    virtual TavHRESULT TAVCOM_CALL LockServer(int32_t lock) = 0;

protected:
    ~IClassFactory() = default;
};

class IPersonInfo : public IUnknown {
public:
    virtual TavHRESULT TAVCOM_CALL Find(TavBSTR personalNumber) = 0;
    virtual TavHRESULT TAVCOM_CALL GetValue(TavBSTR name, TavBSTR* value) = 0;

protected:
    ~IPersonInfo() = default;
};

}  // namespace tavcom

constexpr bool operator==(const TavGUID& a, const TavGUID& b) {
    return a.Data1 == b.Data1 && a.Data2 == b.Data2 && a.Data3 == b.Data3 && a.Data4[0] == b.Data4[0] &&
           a.Data4[1] == b.Data4[1] && a.Data4[2] == b.Data4[2] && a.Data4[3] == b.Data4[3] &&
           a.Data4[4] == b.Data4[4] && a.Data4[5] == b.Data4[5] && a.Data4[6] == b.Data4[6] && a.Data4[7] == b.Data4[7];
}
constexpr bool operator!=(const TavGUID& a, const TavGUID& b) { return !(a == b); }
#endif

#endif /* TAVPOPREGSERVER_H */
