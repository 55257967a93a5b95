# Reads the byte just past the buffer.
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov al, [esi + ecx]
    ret
