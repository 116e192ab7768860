/*
 * Package access of libHXKernel: package kind, player configuration, listing and reading items,
 * and the text digest. All texts are NUL-terminated UTF-8. Handles are opaque; NULL means failure
 * and NDF_GetLastError() (per thread) tells why. Every handle is closed by the code that opened it;
 * find handles belong to their package handle and are freed by NDF_Close.
 * Several package handles, on one package or many, may be used at once from different threads;
 * one handle and the items opened through it are used by one thread at a time.
 */
#ifndef KIV_KERNEL_NDFPACKAGE_H
#define KIV_KERNEL_NDFPACKAGE_H

#include <stddef.h>
#include <stdint.h>

#include "NDFErrors.h"

#if defined(HXKERNEL_BUILDING)
#define HXKERNEL_API __attribute__((visibility("default")))
#else
#define HXKERNEL_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Package kinds answered by NDF_GetDrmFileType. */
enum { NDF_KIND_KIV = 1, NDF_KIND_WYN = 2, NDF_KIND_QEB = 3 };

/* Player configuration of a package: 12460 bytes, readable without the password.
 * Integers in machine byte order; texts NUL-terminated UTF-8. */
typedef struct NDF_PLAYER_CONFIG {
    uint32_t dwHXFileType; /* 0: ask NDF_IsExistPassword, 1: open without password */
    uint32_t dwDeviceType;
    uint8_t reserved0[8];
    char szWatermark[64];
    uint8_t reserved1[16];
    char szMsg[1024];
    uint8_t reserved2[2052];
    char szPlayerTitle[1024];
    uint8_t reserved3[3072];
    char szStartPlayUrl[1024];
    char szEndPlayUrl[1024];
    uint32_t dwApsectType;
    int32_t nAutoFullScreen;
    int32_t nWatermarkFontSize;
    uint32_t nWatermarkClr; /* 0x00BBGGRR */
    int32_t nWatermarkRandom;
    int32_t nWatermarkFreq;
    int32_t nWatermarkLeft;
    int32_t nWatermarTop;
    uint8_t reserved4[2084];
    uint32_t dwExtraSize;
    uint8_t reserved5[168];
    char reverse[856];
} NDF_PLAYER_CONFIG;

/* One listed item: 168 bytes. */
typedef struct NDF_FIND_DATA {
    char cFileName[128];
    int32_t nFileType; /* 3 PDF, 11..14 picture, other values media */
    uint32_t dwFileAttributes;
    int64_t nFileSize;
    int64_t nFileDataOffset;
    int32_t nThumbSize;
    uint8_t padding[4];
    int64_t nIndexOffset;
} NDF_FIND_DATA;

typedef struct NDFPackage* HNDFPACKAGE;
typedef struct NDFItem* HNDFFILE;
typedef struct NDFFind* HNDFFIND;

/* 1 "kiv", 2 "wyn", 3 "qeb"; 0 for any other file (decided by content, never by name). */
HXKERNEL_API int NDF_GetDrmFileType(const char* szPath);
/* Fills *pConfig; 0 on success, else the error code. */
HXKERNEL_API int NDF_GetPlayerConfig(const char* szPath, NDF_PLAYER_CONFIG* pConfig);
/* 1 when opening needs a password, 0 when not, negative on error. */
HXKERNEL_API int NDF_IsExistPassword(const char* szPath);
/* Takes exactly pwLen bytes of pPassword (no NUL needed); NULL/0 for none. */
HXKERNEL_API HNDFPACKAGE NDF_Open(const char* szPath, const unsigned char* pPassword, int pwLen);
HXKERNEL_API void NDF_Close(HNDFPACKAGE hPackage);
/* The caller lets the package at szPath go: the keys derived for it when it was opened by this path are
 * wiped, also one being derived now, and the next open derives again. */
HXKERNEL_API void NDF_ForgetKeys(const char* szPath);
/* szPattern: "\folder\*.*" (backslashes). The first item is written to *pData. NULL: nothing listed.
 * The find handle is owned by hPackage. */
HXKERNEL_API HNDFFIND NDF_FindFirstFile(HNDFPACKAGE hPackage, const char* szPattern, NDF_FIND_DATA* pData);
/* Nonzero: one more item written to *pData. */
HXKERNEL_API unsigned char NDF_FindNextFile(HNDFPACKAGE hPackage, HNDFFIND hFind, NDF_FIND_DATA* pData);
/* szInnerPath: "\folder\name", looked up only in the package's own index. */
HXKERNEL_API HNDFFILE NDF_OpenFile(HNDFPACKAGE hPackage, const char* szInnerPath);
/* pBuffer NULL: *pLength receives the whole size, the position stays. Else reads up to *pLength bytes
 * from the current position and sets *pLength to the count read (0 at the end). 0 on success. */
HXKERNEL_API int NDF_ReadFile(HNDFPACKAGE hPackage, HNDFFILE hFile, unsigned char* pBuffer, int64_t* pLength);
/* Nonzero: read in chunks of at most this many bytes; 0: read at once or on error. */
HXKERNEL_API uint32_t NDF_GetFileEncryptBlockSize(HNDFPACKAGE hPackage, HNDFFILE hFile);
HXKERNEL_API void NDF_CloseFile(HNDFPACKAGE hPackage, HNDFFILE hFile);
/* Frees a buffer taken with malloc(). */
HXKERNEL_API void NDF_Free_Buff(void* pBuffer);
/* Code of the last failure on the calling thread (NDFErrors.h); 0 when none. */
HXKERNEL_API uint32_t NDF_GetLastError(void);
/* Lower-case hex MD5 of szText into szOut (the caller's zeroed 2048-byte buffer); 0 on success. */
HXKERNEL_API int GetMD5Code(const char* szText, char* szOut);
/* Lower-case hex of the open package's header digest (SHA-256: 64 characters and a NUL) into szOut, at
 * least 65 bytes; 0 on success, else the error code. Every package written has a digest of its own (its
 * id, salt and nonces are random), copies of one file share it. */
HXKERNEL_API int NDF_GetPackageDigest(HNDFPACKAGE hPackage, char* szOut);

/* Test aids: the number of package and item handles open now; of keys kept for the package at szPath. */
HXKERNEL_API int NDF_DebugOpenHandleCount(void);
HXKERNEL_API int NDF_DebugKeptKeyCount(const char* szPath);

#ifdef __cplusplus
}
#endif

#ifdef __cplusplus
#include <type_traits>
static_assert(sizeof(NDF_PLAYER_CONFIG) == 12460);
static_assert(offsetof(NDF_PLAYER_CONFIG, dwHXFileType) == 0);
static_assert(offsetof(NDF_PLAYER_CONFIG, dwDeviceType) == 4);
static_assert(offsetof(NDF_PLAYER_CONFIG, szWatermark) == 16);
static_assert(offsetof(NDF_PLAYER_CONFIG, szMsg) == 96);
static_assert(offsetof(NDF_PLAYER_CONFIG, szPlayerTitle) == 3172);
static_assert(offsetof(NDF_PLAYER_CONFIG, szStartPlayUrl) == 7268);
static_assert(offsetof(NDF_PLAYER_CONFIG, szEndPlayUrl) == 8292);
static_assert(offsetof(NDF_PLAYER_CONFIG, dwApsectType) == 9316);
static_assert(offsetof(NDF_PLAYER_CONFIG, nAutoFullScreen) == 9320);
static_assert(offsetof(NDF_PLAYER_CONFIG, nWatermarkFontSize) == 9324);
static_assert(offsetof(NDF_PLAYER_CONFIG, nWatermarkClr) == 9328);
static_assert(offsetof(NDF_PLAYER_CONFIG, nWatermarkRandom) == 9332);
static_assert(offsetof(NDF_PLAYER_CONFIG, nWatermarkFreq) == 9336);
static_assert(offsetof(NDF_PLAYER_CONFIG, nWatermarkLeft) == 9340);
static_assert(offsetof(NDF_PLAYER_CONFIG, nWatermarTop) == 9344);
static_assert(offsetof(NDF_PLAYER_CONFIG, dwExtraSize) == 11432);
static_assert(offsetof(NDF_PLAYER_CONFIG, reverse) == 11604);
static_assert(std::is_trivially_copyable_v<NDF_PLAYER_CONFIG>);

static_assert(sizeof(NDF_FIND_DATA) == 168);
static_assert(offsetof(NDF_FIND_DATA, cFileName) == 0);
static_assert(offsetof(NDF_FIND_DATA, nFileType) == 128);
static_assert(offsetof(NDF_FIND_DATA, dwFileAttributes) == 132);
static_assert(offsetof(NDF_FIND_DATA, nFileSize) == 136);
static_assert(offsetof(NDF_FIND_DATA, nFileDataOffset) == 144);
static_assert(offsetof(NDF_FIND_DATA, nThumbSize) == 152);
static_assert(offsetof(NDF_FIND_DATA, nIndexOffset) == 160);
#endif

#endif
