/*
 * Defines the one Choices object that start-up, reports and screens share.
 */
#include "program/session_choices.h"

SessionChoices Choices;
