/* Failure codes of libHXKernel, as NDF_GetLastError() reports them (shown to users in decimal). */
#ifndef KIV_KERNEL_NDFERRORS_H
#define KIV_KERNEL_NDFERRORS_H

enum {
    NDF_OK = 0,
    NDF_ERR_IO = 1001,              /* the file could not be opened, read or written */
    NDF_ERR_BAD_FORMAT = 1002,      /* not a package, or a structure out of bounds */
    NDF_ERR_PASSWORD_NEEDED = 1003, /* the package needs a password and none was given */
    NDF_ERR_WRONG_PASSWORD = 1004,  /* the password does not open the package */
    NDF_ERR_NO_SUCH_ITEM = 1005,    /* no item or folder of that name */
    NDF_ERR_AUTH_FAILED = 1006,     /* data or header changed: authentication failed */
    NDF_ERR_BAD_ARGUMENT = 1007,    /* NULL handle, bad pattern, negative length */
    NDF_ERR_NO_MEMORY = 1008,
    NDF_ERR_UNSUPPORTED = 1009, /* a newer format version */
    NDF_ERR_NOT_A_FILE = 1010,  /* a folder, pipe, device or socket: only regular files are read */
    /* media player */
    NDF_ERR_MEDIA_OPEN = 1101,   /* media could not be opened or has no playable stream */
    NDF_ERR_MEDIA_DECODE = 1102, /* no decoder, or decoding failed */
    NDF_ERR_MEDIA_STATE = 1103   /* call not allowed in the player's state */
};

#endif
