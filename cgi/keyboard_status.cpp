// Factory test: the keypad's name and state to the factory-test server (command 29);
// its status text to the browser.
#include "factory_program.h"

#include "cgi_protocol.h"

#include <iterator>

int main()
{
    return cgiMain(factoryProgram({FACTORY_CMD_KEYBOARD_STATUS, false, factoryKeyboardStatusTexts,
                                   std::size(factoryKeyboardStatusTexts)}));
}
