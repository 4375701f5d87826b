/* The floor for the hand-over benchmark: connects to the instance's socket, sends one line, ends.
 *   handover_reference <socket path> <message> */
#include <string.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

int main(int argc, char *argv[])
{
    struct sockaddr_un address = {.sun_family = AF_UNIX};
    if (argc != 3 || strlen(argv[1]) >= sizeof address.sun_path)
        return 2;
    strcpy(address.sun_path, argv[1]);
    const int fd = socket(AF_UNIX, SOCK_STREAM, 0);
    if (fd < 0 || connect(fd, (struct sockaddr *)&address, sizeof address) != 0)
        return 1;
    const size_t length = strlen(argv[2]);
    if (write(fd, argv[2], length) != (ssize_t)length || write(fd, "\n", 1) != 1)
        return 1;
    return close(fd) == 0 ? 0 : 1;
}
