/*
 * Reads the web address from the set-up registry key into a string.
 */
#include "MainApp/WebAddress.h"

#include "MainApp/RegistryKey.h"

std::string GetWebAddress()
{
    char address[1024];
    CRegistryKey(SETUP_KEY_NAME, 0).ReadString("WebAddress", address, "about:blank", sizeof(address));
    return address;
}
