/*
 * Hands the command line to RunDesk, whose result becomes the exit code.
 */
#include "app/DeskStartup.h"

int main(int argc, char** argv)
{
    return tv::RunDesk(argc, argv);
}
