// A small NAT-PMP gateway for the Internet lab: answers on <bind>:5351 the
// way a home router behind a provider's NAT does when it grants mappings:
// it reports <public> as its outside address (100.64.0.2 in the lab, where
// the real daemon refuses to work at all) and grants every mapping asked
// for, at the port asked for. It forwards nothing; the lab only reads what
// the host is told. One line per request on stdout.
//   natpmp_responder <bind address> <public address>
// Runs until killed, or at most ten minutes.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace {

void put16(unsigned char* p, std::uint16_t v)
{
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void put32(unsigned char* p, std::uint32_t v)
{
    put16(p, static_cast<std::uint16_t>(v >> 16));
    put16(p + 2, static_cast<std::uint16_t>(v));
}

std::uint16_t get16(const unsigned char* p)
{
    return static_cast<std::uint16_t>(p[0] << 8 | p[1]);
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: natpmp_responder <bind address> <public address>\n");
        return 2;
    }
    in_addr bindAddr{}, publicAddr{};
    if (inet_pton(AF_INET, argv[1], &bindAddr) != 1 || inet_pton(AF_INET, argv[2], &publicAddr) != 1) {
        std::fprintf(stderr, "not IPv4 addresses\n");
        return 2;
    }
    const int s = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in me{};
    me.sin_family = AF_INET;
    me.sin_port = htons(5351);
    me.sin_addr = bindAddr;
    if (s < 0 || bind(s, reinterpret_cast<sockaddr*>(&me), sizeof me) != 0) {
        std::perror("bind");
        return 1;
    }
    timeval tv{1, 0};
    setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    const std::time_t started = std::time(nullptr);
    std::printf("listening\n");
    std::fflush(stdout);
    while (std::time(nullptr) - started < 600) {
        unsigned char in[64];
        sockaddr_in from{};
        socklen_t fromLen = sizeof from;
        const ssize_t n = recvfrom(s, in, sizeof in, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
        if (n < 2 || in[0] != 0)
            continue;
        const unsigned op = in[1];
        unsigned char out[16] = {};
        out[0] = 0;
        out[1] = static_cast<unsigned char>(128 + op);
        put32(out + 4, static_cast<std::uint32_t>(std::time(nullptr) - started));
        size_t len = 0;
        if (op == 0) {
            std::memcpy(out + 8, &publicAddr, 4);
            len = 12;
            std::printf("natpmp address\n");
        } else if ((op == 1 || op == 2) && n >= 12) {
            const std::uint16_t internal = get16(in + 4), external = get16(in + 6);
            std::memcpy(out + 8, in + 4, 8); // internal, external port, lifetime as asked
            if (external == 0)
                put16(out + 10, internal);
            len = 16;
            std::printf("natpmp map %s %u %u\n", op == 2 ? "tcp" : "udp", internal, external);
        } else {
            put16(out + 2, 5); // unsupported opcode
            len = 8;
        }
        std::fflush(stdout);
        sendto(s, out, len, 0, reinterpret_cast<sockaddr*>(&from), fromLen);
    }
    return 0;
}
