// Arbitrary baud rates through termios2. <asm/termbits.h> declares its own struct termios, so it
// lives in a file of its own that never sees <termios.h>.
#ifndef _WIN32
#include <cerrno>
#include <cstdint>

#ifdef __linux__
#include <asm/termbits.h>
#include <sys/ioctl.h>
#endif

namespace azimbra {

#ifdef __linux__
int SetCustomBaudRate(int fd, uint32_t baudRate) {
    struct termios2 t2 {};
    if (::ioctl(fd, TCGETS2, &t2) != 0)
        return errno;
    t2.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << IBSHIFT));
    t2.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    t2.c_ispeed = baudRate;
    t2.c_ospeed = baudRate;
    if (::ioctl(fd, TCSETS2, &t2) != 0)
        return errno;
    return 0;
}

uint32_t GetBaudRate(int fd) {
    struct termios2 t2 {};
    if (::ioctl(fd, TCGETS2, &t2) != 0)
        return 0;
    return t2.c_ospeed;
}
#else
// Other POSIX systems take any rate through cfsetspeed; nothing further to do here.
int SetCustomBaudRate(int, uint32_t) {
    return ENOTSUP;
}
uint32_t GetBaudRate(int) {
    return 0;
}
#endif

} // namespace azimbra
#endif
