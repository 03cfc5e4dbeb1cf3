/*
 * Keeps the tag and gives derived events a virtual destructor for deletion through Event.
 */
#include "app/Event.h"

Event::Event(int tag) : tag(tag) {}

Event::~Event() = default;
