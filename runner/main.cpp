/*
 * Runs the program with the web view module named at compile time.
 */
#include "halvo_ai_kavra_app/startup/program.h"

int main(int argc, char **argv)
{
    return halvo_ai_kavra_app::runProgram(argc, argv, {QStringLiteral(HALVO_WEBVIEW_MODULE)});
}
