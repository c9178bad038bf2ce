import QtQuick

VeltraneApp {}
