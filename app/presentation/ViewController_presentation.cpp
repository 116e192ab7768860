// Operations of the presentation that later work fills in: picture handling and web sites.
// Until then they do nothing.
#include "window/ViewController.h"

void ViewController::siteExtractStep(const QString&, const QString&) {}
void ViewController::webGobackAction() {}
void ViewController::webForwardAction() {}
void ViewController::webRefreshAction() {}
