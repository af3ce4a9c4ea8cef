#pragma once

// Limits of OAuth sign-in and token requests. Only tests change them.
struct OAuthSettings
{
    int requestLimitMs = 15000;  // one request to a sign-in server, in all
    int commandLimitMs = 10000;  // the token command, to its end
    int signInLimitMs = 300000;  // the browser's answer to the loopback address
    int pollUnitMs = 1000;       // one second of the device sign-in's polling interval
};
