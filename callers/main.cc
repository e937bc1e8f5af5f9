// callers: the last-callers bulletin of an EVL 0.80+ BBS.
#include "callers/run.h"
#include "program/run_steps.h"

int main(int argc, char** argv) {
    callers::runCallers(program::startBulletinProgram(callers::ProgramName, argc, argv));
}
