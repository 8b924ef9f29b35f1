// The host in a web browser: the same five host methods as the desktop's,
// registered in a native method table under hostActivityClass. No adverts;
// the store page opens in a new tab and the feedback mail as a mailto: link,
// both handed to the browser, which needs no helper program.
#pragma once

// Registers the five host methods and makes them the current service.
void installWebHost();
