// What a whole kelvane-cli publish is held against: a program that does nothing but write as
// many bytes as the script file holds, the way publish writes it (a temporary file beside the
// target, fsync, rename), with plain system calls.
//   write_bytes SIZE OUT
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: write_bytes SIZE OUT\n");
        return 2;
    }
    unsigned long long size = strtoull(argv[1], nullptr, 10);
    char temp[4096];
    snprintf(temp, sizeof temp, "%s.tmp", argv[2]);
    const int fd = open(temp, O_WRONLY | O_CREAT | O_TRUNC, 0666);
    if (fd < 0) {
        perror(temp);
        return 1;
    }
    static char buf[1 << 16];
    memset(buf, 'x', sizeof buf);
    for (size_t i = 0; i + 1 < sizeof buf; i += 100) {
        buf[i] = '\r';
        buf[i + 1] = '\n';
    }
    while (size > 0) {
        const size_t n = size < sizeof buf ? static_cast<size_t>(size) : sizeof buf;
        if (write(fd, buf, n) != static_cast<ssize_t>(n)) {
            perror(temp);
            return 1;
        }
        size -= n;
    }
    if (fsync(fd) != 0 || close(fd) != 0 || rename(temp, argv[2]) != 0) {
        perror(argv[2]);
        return 1;
    }
    return 0;
}
