# Self-modifying: each byte's addend is written into the immediate of the add before it runs
# (b = b + s + i, s = s + n), and the int3 at the end is turned into a nop before it is reached.
.intel_syntax noprefix
.text
    call here
here:
    pop ebx
    mov esi, [esp+4]
    mov ecx, [esp+8]
    mov edi, [esp+12]
    mov edx, [edi]
    mov byte ptr [ebx + gate - here], 0x90
    jecxz done
1:  mov [ebx + patch - here + 1], dl
    inc edx
    mov al, [esi]
patch:
    .byte 0x04, 0x00
    mov [esi], al
    inc esi
    dec ecx
    jnz 1b
done:
    mov [edi], edx
gate:
    int3
    ret
