# XOR with a rolling key: b ^= key; key = rol(key, 3) + 0x9E3779B9. The key is the state word.
.intel_syntax noprefix
.text
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov edi, [esp+12]
    mov edx, [edi]
    test ecx, ecx
    jz 2f
1:  xor [esi], dl
    rol edx, 3
    add edx, 0x9E3779B9
    inc esi
    dec ecx
    jnz 1b
2:  mov [edi], edx
    ret
