// A small console program the tool runner's tests start:
//   tool_helper exit N          exits at once with status N
//   tool_helper flood BYTES     writes BYTES bytes to standard output, exits 0
//   tool_helper endless PIDFILE writes its pid to PIDFILE, then sleeps forever
//   tool_helper args FILE ...   writes each further argument to FILE, one a line
//   tool_helper stdin           reads standard input to its end, exits 0
//   tool_helper complain BYTES TEXT
//                               writes TEXT, then BYTES more bytes, to standard
//                               error and exits 5

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iostream>
#include <string>

int main(int argc, char** argv) {
    if (argc < 2) return 64;
    const std::string mode = argv[1];
    if (mode == "exit" && argc == 3) return std::atoi(argv[2]);
    if (mode == "flood" && argc == 3) {
        long left = std::atol(argv[2]);
        const std::string chunk(4096, 'x');
        while (left > 0) {
            const long n = left < 4096 ? left : 4096;
            std::cout.write(chunk.data(), n);
            left -= n;
        }
        return std::cout.good() ? 0 : 1;
    }
    if (mode == "endless" && argc == 3) {
        { std::ofstream(argv[2]) << getpid() << "\n"; }
        for (;;) pause();
    }
    if (mode == "args" && argc >= 3) {
        std::ofstream out(argv[2]);
        for (int i = 3; i < argc; ++i) out << argv[i] << "\n";
        return 0;
    }
    if (mode == "complain" && argc == 4) {
        std::cerr << argv[3];
        const std::string chunk(4096, 'e');
        for (long left = std::atol(argv[2]); left > 0; left -= 4096) {
            std::cerr.write(chunk.data(), left < 4096 ? left : 4096);
        }
        return 5;
    }
    if (mode == "stdin") {
        char c;
        while (std::cin.get(c)) {
        }
        return 0;
    }
    return 64;
}
