/*
 * Hands the arguments to app::Run and returns its exit code.
 */
#include "app/Startup.h"

int main(int argc, char** argv) {
    return app::Run(argc, argv);
}
