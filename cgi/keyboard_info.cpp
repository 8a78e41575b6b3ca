// Factory test: the keypad's name and state to the factory-test server (command 28);
// its keyboard, version and status texts to the browser.
#include "factory_program.h"

#include "cgi_protocol.h"

#include <iterator>

int main()
{
    return cgiMain(factoryProgram({FACTORY_CMD_KEYBOARD_INFO, true, factoryKeyboardInfoTexts,
                                   std::size(factoryKeyboardInfoTexts)}));
}
