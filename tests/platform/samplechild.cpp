// Prints its arguments, one a line, and exits with their number. Without any it idles.
#include <chrono>
#include <iostream>
#include <thread>

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::cout << argv[i] << std::endl;
    }
    if (argc == 1) std::this_thread::sleep_for(std::chrono::minutes(1));
    std::cerr << "no line end";
    return argc - 1;
}
